#include "support/vendor_server.h"

#include <httplib.h>

#include <stdexcept>

namespace testing_support {

namespace {

// Each separator closes a part, and the rest is always added: "a|b|" gives "a", "b", "", and empty
// text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

// rfind finds the last tail, so tail-like text inside the batch does not cut it short;
// "/prox.asp?files=x|&p=5&s=2&sn=9" gives "x|". A tail found before the start gives nullopt.
std::optional<std::string> lookupBatchOf(const std::string& target)
{
    static const std::string kStart = "/prox.asp?files=";
    static const std::string kTail = "&p=5&s=2&sn=";
    std::size_t start = target.find(kStart);
    std::size_t tail = target.rfind(kTail);
    if (start == std::string::npos || tail == std::string::npos || tail < start + kStart.size())
        return std::nullopt;
    start += kStart.size();
    return target.substr(start, tail - start);
}

VendorServer::VendorServer() : server_(std::make_unique<httplib::Server>())
{
    // One request per connection, so that stopping never waits for an idle client.
    server_->set_keep_alive_max_count(1);
    // Returning Unhandled lets routing go on, so every request is logged before its handler runs,
    // including ones no route matches.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.target, httplib::detail::decode_url(request.target, false)});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (endless_)
            return answerEndlessly(response);
        response.status = rootStatus_;
        response.set_content("<html><body>Norvane</body></html>", "text/html");
    });
    server_->Get("/prox.asp", [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            if (endless_)
                return answerEndlessly(response);
            // The redirected request carries a mark, so that it is answered.
            if (!redirectHost_.empty() && !request.target.ends_with("&moved=1"))
                return response.set_redirect("http://" + redirectHost_ + request.target + "&moved=1");
        }
        // Called after the scoped lock above is released, because lookupAnswer takes mutex_ itself
        // and may wait on released_.
        Answer answer = lookupAnswer(httplib::detail::decode_url(request.target, false));
        response.status = answer.status;
        response.set_content(answer.body, "text/plain");
    });
    server_->Get("/updates3.txt", [this](const httplib::Request& request, httplib::Response& response) {
        answerUpdate(request.path, response);
    });
    server_->Get(R"(/update/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        answerUpdate(request.path, response);
    });
    // A throw here leaves no thread running, since listening starts only after a bound port.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the test vendor server cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() has no effect on a server that has not started listening yet.
    while (!server_->is_running())
        std::this_thread::yield();
}

VendorServer::~VendorServer()
{
    stop();
}

std::string VendorServer::host() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

void VendorServer::stop()
{
    // Releasing first wakes any lookup handler waiting on released_; the join below could
    // otherwise wait on it forever.
    release();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void VendorServer::setRootStatus(int status)
{
    std::lock_guard lock(mutex_);
    rootStatus_ = status;
}

void VendorServer::setVerdict(const std::string& digest, char code)
{
    std::lock_guard lock(mutex_);
    verdicts_[digest] = code;
}

void VendorServer::setLookupBody(std::string body, int status)
{
    std::lock_guard lock(mutex_);
    lookupBody_ = Answer{std::move(body), status};
}

void VendorServer::answerEndlessly()
{
    std::lock_guard lock(mutex_);
    endless_ = true;
}

void VendorServer::answerEndlessly(httplib::Response& response)
{
    // Each call writes one 64 KiB block; a failed write, such as after the client has gone,
    // returns false and ends the response.
    response.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, '6');
        if (!sink.write(block.data(), block.size()))
            return false;
        // Atomic because endlessBytesSent() reads it from the test thread without mutex_.
        endlessBytesSent_ += block.size();
        return true;
    });
}

std::size_t VendorServer::endlessBytesSent() const
{
    return endlessBytesSent_;
}

void VendorServer::redirectLookupsTo(std::string host)
{
    std::lock_guard lock(mutex_);
    redirectHost_ = std::move(host);
}

void VendorServer::holdLookupAnswers()
{
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void VendorServer::release()
{
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    // holding_ is cleared under the lock, so waiters that wake see it false.
    released_.notify_all();
}

void VendorServer::publish(const std::string& path, PublishedFile file)
{
    std::lock_guard lock(mutex_);
    published_[path] = std::move(file);
}

void VendorServer::publishFrom(std::function<std::optional<PublishedFile>(const std::string& path)> source)
{
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

void VendorServer::answerUpdate(const std::string& path, httplib::Response& response)
{
    std::optional<PublishedFile> file;
    {
        std::lock_guard lock(mutex_);
        // A published entry wins over source_. source_ runs while mutex_ is held, so it must not
        // call this server's locking methods.
        if (auto found = published_.find(path); found != published_.end())
            file = found->second;
        else if (source_)
            file = source_(path);
    }
    if (!file) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    response.status = file->status;
    // Shared, because the provider lambdas may run after this function returns and need the body
    // to outlive its frame.
    auto body = std::make_shared<std::string>(std::move(file->body));
    switch (file->delivery) {
    case BodyDelivery::WithLength:
        response.set_content(*body, "application/octet-stream");
        break;
    case BodyDelivery::WithoutLength:
        // Without a length httplib closes the connection after the body.
        response.set_content_provider("application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset < body->size())
                sink.write(body->data() + offset, body->size() - offset);
            else
                sink.done();
            return true;
        });
        break;
    case BodyDelivery::CutShort:
        // The full length is declared, but only half is written: for 1000 bytes, 500 go out, then
        // the call at offset 500 returns false and the connection drops.
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset != 0)
                                              return false;  // the connection closes short of the length
                                          sink.write(body->data(), body->size() / 2);
                                          return true;
                                      });
        break;
    }
}

std::vector<std::string> VendorServer::updateRequests() const
{
    std::vector<std::string> paths;
    // Compares raw targets, so "/updates3.txt?x" is routed to the update handler but not listed
    // here.
    for (const auto& request : requests())
        if (request.target == "/updates3.txt" || request.target.starts_with("/update/"))
            paths.push_back(request.target);
    return paths;
}

std::vector<ReceivedRequest> VendorServer::requests() const
{
    std::lock_guard lock(mutex_);
    // A copy is taken under the lock, so callers iterate without holding mutex_.
    return requests_;
}

std::vector<std::string> VendorServer::batches() const
{
    std::vector<std::string> batches;
    for (const auto& request : requests())
        if (auto batch = lookupBatchOf(request.decodedTarget))
            batches.push_back(*batch);
    return batches;
}

VendorServer::Answer VendorServer::lookupAnswer(const std::string& decodedTarget)
{
    std::unique_lock lock(mutex_);
    // A hold set while a request is already waiting here still holds it.
    released_.wait(lock, [this] { return !holding_; });
    const std::string batch = lookupBatchOf(decodedTarget).value_or("");
    // A target with no batch, or an empty one, gets the default answer: an empty body with status
    // 200.
    if (batch.empty())
        return {};
    if (lookupBody_)
        return *lookupBody_;
    // Items end in "|"; an item's fields are joined by "<", its name first
    // and its digest seventh.
    Answer answer;
    // With verdict 'X' for "d1", the batch "a.exe<1<2<3<4<5<d1|" yields "d1|a.exe|X". The empty
    // part after the last "|" has too few fields and is skipped.
    for (const auto& item : split(batch, '|')) {
        auto fields = split(item, '<');
        if (fields.size() < 7)
            continue;
        auto verdict = verdicts_.find(fields[6]);
        if (verdict == verdicts_.end())
            continue;
        if (!answer.body.empty())
            answer.body += ':';
        answer.body += fields[6] + "|" + fields[0] + "|" + verdict->second;
    }
    return answer;
}

}  // namespace testing_support
