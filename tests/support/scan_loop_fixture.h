#pragma once
// The ground every engine scan test stands on: a temporary folder mapped as
// drive C:, empty signature lists, a recording view, a scripted lookup and
// the scan loop over them. A test's own fixture derives from it and adds the
// scans it drives; View is a RecordingView, or one that records more.

#include "scanner/engine/scan_loop.h"
#include "scanner/engine/signature_lists.h"
#include "support/recording_view.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace testing_support {

template <class View = RecordingView>
class ScanLoopFixture : public ::testing::Test {
protected:
    ScanLoopFixture() : drive_(temp_.path()), loop_(lists_, view_, lookup_) {}

    TempFolder temp_;
    DriveC drive_;
    engine::SignatureLists lists_;
    View view_;
    ScriptedLookup lookup_;
    engine::ScanLoop loop_;
};

}  // namespace testing_support
