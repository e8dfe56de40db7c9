/*
 * Claims the single instance. When another instance already holds it, sends ShowWindow every 100
 * ms until the message is delivered, refused, or waitMs has passed. Each failure is reported under
 * the scanner's program name and gives status 1.
 */
#include "scanner/app/instance_start.h"

#include "scanner/app/failure_report.h"
#include "scanner/app/single_instance.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

constexpr int kShowRetryMs = 100;
const QString kScannerProgram = "norvaneantimalware.exe";

}  // namespace

std::optional<int> claimOrBringForward(SingleInstance& instance, int waitMs)
{
    switch (instance.claim()) {
    case SingleInstance::Claim::Claimed:
        return std::nullopt;
    case SingleInstance::Claim::Failed:
        reportFailure(kScannerProgram, "The scanner cannot start: " + instance.failure());
        return 1;
    case SingleInstance::Claim::Running:
        break;
    }
    // The running instance listens once its window is up.
    for (QDeadlineTimer deadline(waitMs);; QThread::msleep(kShowRetryMs)) {
        const instance::SendOutcome sent = instance.send(instance::MessageKind::ShowWindow);
        switch (sent.delivery) {
        case instance::Delivery::Delivered:
            return 0;
        case instance::Delivery::Refused:
        case instance::Delivery::ForeignOwner:
            reportFailure(kScannerProgram, "The running scanner cannot be shown: " + sent.reason);
            return 1;
        case instance::Delivery::NoAnswer:
            break;
        }
        if (deadline.hasExpired()) {
            reportFailure(kScannerProgram, "The scanner is already running but does not answer: " + sent.reason);
            return 1;
        }
    }
}
