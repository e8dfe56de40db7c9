#pragma once
// The vendor web server as tests need it: a real HTTP server on 127.0.0.1
// and a free port, answering from a thread of its own as each test scripts,
// and keeping every request it received.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace testing_support {

// One request as it arrived.
struct ReceivedRequest {
    std::string method;
    std::string target;         // as it stood in the request line
    std::string decodedTarget;  // its escapes decoded; "+" stays "+"
};

// How a published update file goes out.
enum class BodyDelivery {
    WithLength,     // Content-Length and the whole body
    WithoutLength,  // no Content-Length: the body ends when the connection closes
    CutShort,       // Content-Length of the whole body, then only its first half
};

// An update file as the server answers it.
struct PublishedFile {
    std::string body;
    int status = 200;
    BodyDelivery delivery = BodyDelivery::WithLength;
};

class VendorServer {
public:
    VendorServer();
    ~VendorServer();
    VendorServer(const VendorServer&) = delete;
    VendorServer& operator=(const VendorServer&) = delete;

    // "127.0.0.1:port".
    std::string host() const;
    // Stops serving: requests to host() then fail as with a server that is down.
    void stop();

    // The status of the root page "/" (200 unless set).
    void setRootStatus(int status);
    // "/prox.asp" answers "digest|file name|code" for every submitted item
    // with this digest, the records joined by ":"; other items get none.
    void setVerdict(const std::string& digest, char code);
    // "/prox.asp" answers this body with this status to every batch that
    // holds an item, whatever was submitted. An empty batch gets an empty body.
    void setLookupBody(std::string body, int status = 200);
    // "/" and "/prox.asp" answer 200 with a body that never ends.
    void answerEndlessly();
    // How many bytes of endless bodies went out.
    std::size_t endlessBytesSent() const;
    // "/prox.asp" answers with a redirect to the same target on this host
    // ("127.0.0.1:port"), which answers it as usual.
    void redirectLookupsTo(std::string host);
    // "/prox.asp" answers only after release() or stop().
    void holdLookupAnswers();
    void release();

    // "/updates3.txt" and "/update/..." answer what is published at their
    // path; an unpublished one answers 404, or what the source gives when
    // one is set (asked for each request, from the server's thread).
    void publish(const std::string& path, PublishedFile file);
    void publishFrom(std::function<std::optional<PublishedFile>(const std::string& path)> source);
    // The paths of the update requests, in order of arrival.
    std::vector<std::string> updateRequests() const;

    std::vector<ReceivedRequest> requests() const;
    // The "files" text of each lookup request, in order of arrival.
    std::vector<std::string> batches() const;

private:
    struct Answer {
        std::string body;
        int status = 200;
    };
    Answer lookupAnswer(const std::string& decodedTarget);
    void answerEndlessly(httplib::Response& response);
    void answerUpdate(const std::string& path, httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int rootStatus_ = 200;
    std::map<std::string, char> verdicts_;
    std::optional<Answer> lookupBody_;
    bool endless_ = false;
    std::atomic<std::size_t> endlessBytesSent_ = 0;
    std::string redirectHost_;
    std::vector<ReceivedRequest> requests_;
    std::map<std::string, PublishedFile> published_;
    std::function<std::optional<PublishedFile>(const std::string& path)> source_;
};

// The "files" text of a lookup address or target (from "files=" up to the
// trailing "&p=5&s=2&sn=..."); nullopt for any other address.
std::optional<std::string> lookupBatchOf(const std::string& target);

}  // namespace testing_support
