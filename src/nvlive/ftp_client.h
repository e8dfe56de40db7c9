#pragma once
// An FTP client for one server at a time: the control dialogue on one TCP
// socket, file data on a second one (passive: the client connects; active:
// the client listens). Every method runs to its end before it returns,
// letting the thread's events run while it waits, so the socket events that
// complete a wait run inside it; each wait gives up after Timeout seconds
// without activity from the server (error 58): file or listing data, or a
// whole reply (a reply that trickles in without end is no activity).
//
// Progress is reported through four signals; a failed command leaves its
// error number in FtpGetLastError and the server's reply in
// GetLastServerResponse.
//
// The server is not trusted: replies and listings have caps, numbers from
// it are checked, data is taken only from the host the control connection
// reached, and a download succeeds only when it delivered the whole file
// the listing announced. A download keeps the bounds of transfer_bounds.h:
// no more than the announced size (or the listed one, up to the cap), and
// no data connection slower than the minimum rate for a whole time-out.

#include "nvlive/ftp_listing.h"
#include "nvlive/transfer_bounds.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class QTcpServer;
class QTcpSocket;

namespace nvlive {

// State numbers of StateChanged.
enum FtpState : int {
    FTP_CONNECTION_RESOLVING_HOST = 0,
    FTP_CONNECTION_HOST_RESOLVED = 1,
    FTP_CONNECTION_CONNECTED = 2,
    FTP_CONNECTION_AUTHENTICATION = 3,
    FTP_USER_LOGGED = 4,
    FTP_ESTABLISHING_DATA_CONNECTION = 5,
    FTP_DATA_CONNECTION_ESTABLISHED = 6,
    FTP_RETRIEVING_DIRECTORY_INFO = 7,
    FTP_DIRECTORY_INFO_COMPLETED = 8,
    FTP_TRANSFER_STARTING = 9,
    FTP_TRANSFER_COMPLETED = 10,  // logged as "FTP_TRANSFER_COMLETED"
};

// The name under which the LiveUpdate window logs a state.
std::string ftpStateName(int state);

// Error numbers beyond the server replies' table.
inline constexpr int kFtpErrorGreeting120 = 37;
inline constexpr int kFtpErrorTimeout = 58;
inline constexpr int kFtpErrorTransferInProgress = 59;
// Failures the client finds itself; GetFtpErrorDescription says what.
inline constexpr int kFtpErrorReplyTooLong = 60;  // a control reply past its cap
inline constexpr int kFtpErrorDataTooLong = 61;   // a listing, or data before the transfer began, past its cap
inline constexpr int kFtpErrorIncomplete = 62;    // a transfer that did not deliver the listed length
inline constexpr int kFtpErrorUnreadable = 63;    // a number from the server that cannot be read
inline constexpr int kFtpErrorTooLarge = 64;      // a file past the size it was announced with, or the cap
inline constexpr int kFtpErrorTooSlow = 65;       // data slower than the minimum rate for a whole time-out

// CFtpConnection: the client described at the top of this file.
class FtpClient : public QObject {
    Q_OBJECT

public:
    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    void setFtpServer(std::string server) { server_ = std::move(server); }
    const std::string& FtpServer() const { return server_; }
    void setFtpServerPort(std::string port) { port_ = std::move(port); }
    const std::string& FtpServerPort() const { return port_; }
    void setUserName(std::string user) { user_ = std::move(user); }
    const std::string& UserName() const { return user_; }
    void setPassword(std::string password) { password_ = std::move(password); }
    const std::string& Password() const { return password_; }
    void setPassiveMode(bool passive) { passive_ = passive; }
    bool PassiveMode() const { return passive_; }
    int TransferMode() const { return transferMode_; }
    void setTimeout(int seconds) { timeout_ = seconds; }
    int Timeout() const { return timeout_; }
    // The size the next download was announced with (0: none) and the cap
    // (see transfer_bounds.h).
    void setSizeBounds(std::int64_t announced, std::int64_t cap)
    {
        announcedSize_ = announced;
        sizeCap_ = cap;
    }
    bool Busy() const { return busy_ > 0; }
    const std::string& CurrentDirectory() const { return currentDirectory_; }
    const std::string& GetLastServerResponse() const { return lastResponse_; }
    int FtpGetLastError() const { return lastError_; }
    const std::string& GetFtpErrorDescription() const { return errorDescription_; }
    // The size the listing gave for the file being downloaded (0: unknown).
    std::int64_t ListedSize() const { return listedSize_.value_or(0); }
    // Why the last method failed, for a person: the description when the
    // client itself found the fault, otherwise the server's last reply.
    std::string failureReport() const { return localFailure_ ? errorDescription_ : lastResponse_; }
    // The last download failed because the server sent, or gave the file,
    // more than it may: its bytes are not the file.
    bool SentTooMuch() const { return sentTooMuch_; }

    // Empty arguments keep FtpServer and FtpServerPort.
    [[nodiscard]] bool Connect(const std::string& server = {}, const std::string& port = {});
    [[nodiscard]] bool CloseConnection();
    // BreakeConnection: ends the transfer at once, without a word to the server.
    void BreakConnection();
    [[nodiscard]] bool SetCurrentDirectory(const std::string& directory);
    [[nodiscard]] bool SetParentAsCurrentDirectory();
    [[nodiscard]] bool GetCurrentDirectory();
    [[nodiscard]] bool EnumFiles(CFtpFiles& files);
    // mode 0: text, otherwise binary. offset > 0 resumes after that many bytes.
    [[nodiscard]] bool DownloadFile(const std::string& remote, const std::string& local, int mode, std::int64_t offset);
    [[nodiscard]] bool UploadFile(const std::string& local, const std::string& remote, int mode,
                                  std::int64_t offset = 0);
    [[nodiscard]] bool RenameFile(const std::string& oldName, const std::string& newName);
    [[nodiscard]] bool DeleteFile(const std::string& name);
    [[nodiscard]] bool CreateDirectory(const std::string& name);
    [[nodiscard]] bool RemoveDirectory(const std::string& name);
    [[nodiscard]] bool CancelTransfer();

signals:
    void StateChanged(int state);
    void DownloadProgress(qint64 bytes);
    void UploadProgress(qint64 bytes);
    void ReplyMessage(const std::string& text);

private:
    struct Reply {
        int code = 0;
        std::string text;
    };
    class BusyScope;

    void onControlData();
    void onData();
    void onDataClosed();
    void acceptDataConnection();

    bool waitUntil(const std::function<bool()>& done);
    void restartTimeout() { activity_.restart(); }
    bool timedOut() const;

    void send(const std::string& command, const std::string& argument = {}, bool secret = false);
    std::optional<Reply> takeReply();
    // Sends a command and checks the code of its reply: the reply when it is
    // one of the expected ones, otherwise its error is recorded.
    std::optional<Reply> exchange(const std::string& word, const std::string& argument,
                                  std::initializer_list<int> expected, bool secret = false);
    bool command(const std::string& word, const std::string& argument, std::initializer_list<int> expected,
                 bool secret = false);
    void recordReplyError(int code);
    void recordTimeout();
    // A fault the client found itself; it stays the method's error.
    void failLocally(int number, std::string description);
    // Fails the operation with the client's own fault and cuts the data
    // connection, dropping what it brought.
    void cutDataConnection(int number, std::string description);

    bool openDataConnection();
    bool openPassiveConnection();
    bool openActiveConnection();
    bool waitForDataEnd();
    void closeDataConnection();
    // Takes a new data socket as sckData.
    void attachDataSocket(QTcpSocket* socket);
    void clearTransfer();
    bool openLocalFile(std::int64_t offset);
    void writeToLocalFile(QByteArray chunk);
    // The checks that make a download complete, after its final reply.
    [[nodiscard]] bool transferWasWhole(bool started, bool dataEnded, std::int64_t offset);

    QTcpSocket* sckControl_;
    QTcpSocket* sckData_ = nullptr;
    QTcpServer* listener_;

    std::string server_;
    std::string port_ = "21";
    std::string user_;
    std::string password_;
    bool passive_ = false;
    int transferMode_ = 0;
    int timeout_ = 0;
    int busy_ = 0;
    std::string currentDirectory_;
    std::string lastResponse_;
    int lastError_ = 0;
    std::string errorDescription_;

    QElapsedTimer activity_;
    QByteArray replyBuffer_;
    std::deque<Reply> replies_;
    QByteArray listingBuffer_;
    QByteArray pendingData_;
    std::string localFileName_;
    std::FILE* localFile_ = nullptr;
    bool transferInProgress_ = false;
    bool uploadInProgress_ = false;
    bool dataClosed_ = true;
    bool broken_ = false;
    bool localWriteFailed_ = false;
    bool localFailure_ = false;
    bool overrun_ = false;
    bool sentTooMuch_ = false;
    std::int64_t received_ = 0;
    std::int64_t transferOffset_ = 0;
    std::optional<std::int64_t> listedSize_;
    std::int64_t announcedSize_ = 0;
    std::int64_t sizeCap_ = kDefaultSizeCap;
    std::int64_t sizeLimit_ = 0;  // the most the file being downloaded may hold
    RateWatch rate_;              // of the data connection
};

}  // namespace nvlive
