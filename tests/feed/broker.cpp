/*
 * Runs a mosquitto broker as a child process and a libmosquitto client that records what is
 * published. TestBroker writes its configuration from the options set beforehand, so they have to
 * be set before start(), which returns once both listeners accept connections. TestSubscriber's
 * callbacks run on the library's own thread and fill a list under a mutex; the test's thread reads
 * it through messages() and waitFor(). The JSON helpers then pick single fields out of the
 * payloads.
 */
#include "tests/feed/broker.h"

#include <mosquitto.h>

#include "runtime/process/loopback.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {
bool accepting(int port) {
    const int fd = proc::ConnectPlain(port);
    proc::CloseSocket(fd);
    return fd >= 0;
}
} // namespace

int FreePort() {
    return proc::FreeLoopbackPort();
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

TestBroker::TestBroker(std::string dir)
    : dir_(std::move(dir)), port_(FreePort()), subscriberPort_(FreePort()) {}

TestBroker::~TestBroker() {
    stop();
}

bool TestBroker::start() {
    const std::string conf = dir_ + "/mosquitto.conf";
    {
        // The stream lives in its own block so that the file is written out and closed before the
        // broker reads it.
        std::ofstream c(conf);
        c << "per_listener_settings false\n"
          << "allow_anonymous true\n"
          << "persistence true\n"
          << "persistence_location " << dir_ << "/\n"
          << "autosave_interval 0\n"
          << "max_queued_messages 0\n"
          << "max_inflight_messages 0\n"
          << "log_dest file " << dir_ << "/mosquitto.log\n"
          << "log_type all\n"
          // Started by root (a CI container), mosquitto would turn into its own user, who may not
          // read the test's files; a normal user's broker stays that user anyway.
          << (proc::IsSuperUser() ? "user root\n" : "") << globalOptions_ << "\n"
          << "listener " << port_ << " 127.0.0.1\n"
          << listenerOptions_ << "\n"
          << "listener " << subscriberPort_ << " 127.0.0.1\n";
    }
    proc::StartOptions options;
    options.errorFile = dir_ + "/stderr.txt";
    if (!broker_.start(MOSQUITTO_BROKER, {"-c", conf}, options))
        return false;
    // Up to 500 rounds with pauses of 10 ms, so about five seconds at least before giving up. A
    // broker that has already exited, for example over a bad option, ends the wait at once.
    for (int i = 0; i < 500; ++i) {
        if (accepting(port_) && accepting(subscriberPort_))
            return true;
        if (broker_.wait(0))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void TestBroker::stop() {
    // wait(0) only asks whether the process has ended, so a second stop, or the destructor after
    // one, does nothing.
    if (!broker_.started() || broker_.wait(0))
        return;
    broker_.requestStop();
    broker_.wait();
}

bool KeepSubscriberSessionAndStop(TestBroker& broker) {
    if (!broker.start())
        return false;
    bool subscribed = false;
    {
        // The block ends the subscriber while the broker still runs. The session outlives it
        // because it is not a clean one, and a later subscriber with the same client id takes it
        // up.
        TestSubscriber first(broker.subscriberPort(), "vorlanix/#");
        subscribed = first.subscribed();
    }
    broker.stop();
    return subscribed;
}

std::string TestBroker::log() const {
    std::ifstream in(dir_ + "/mosquitto.log");
    std::stringstream s;
    s << in.rdbuf();
    std::ifstream err(dir_ + "/stderr.txt");
    s << err.rdbuf();
    return s.str();
}

TestSubscriber::TestSubscriber(int port, const std::string& filter, const std::string& clientId)
    : filter_(filter) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId.c_str(), false, this);
    mosquitto_connect_callback_set(mosq_, onConnect);
    mosquitto_subscribe_callback_set(mosq_, onSubscribe);
    mosquitto_message_callback_set(mosq_, onMessage);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        return;
    mosquitto_loop_start(mosq_);
    // The subscription is confirmed on the library's thread. After five seconds the constructor
    // returns anyway, so callers check subscribed().
    waitFor([this](const std::vector<Received>&) { return subscribed_; }, 5);
}

TestSubscriber::~TestSubscriber() {
    if (!mosq_)
        return;
    mosquitto_disconnect(mosq_);
    // The thread calls back into this object and has to be gone before the client and the members
    // are destroyed.
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

void TestSubscriber::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* s = static_cast<TestSubscriber*>(self);
    // Subscribing here and not in the constructor repeats it after each reconnect.
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, s->filter_.c_str(), 1);
}

void TestSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->subscribed_ = true;
}

void TestSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    // The payload has a length and no closing zero, and the library frees the message after the
    // callback, so it is copied.
    s->received_.push_back(
        {m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
         m->retain});
}

std::vector<Received> TestSubscriber::messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool TestSubscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& done,
                             double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        {
            // done runs with the mutex held: it may read the members directly but must not call
            // messages(), which would lock the mutex again and hang.
            std::lock_guard<std::mutex> lock(mutex_);
            if (done(received_))
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string JsonField(const std::string& json, const std::string& key) {
    const std::string token = "\"" + key + "\":";
    std::size_t at = json.find(token);
    if (at == std::string::npos)
        return {};
    at += token.size();
    if (at < json.size() && json[at] == '"') {
        std::size_t end = at + 1;
        // A backslash skips the character after it, so in "a\"b" the inner quote does not end the
        // text and a\"b is returned with its backslash.
        while (end < json.size() && json[end] != '"')
            end += json[end] == '\\' ? 2 : 1;
        return json.substr(at + 1, end - at - 1);
    }
    std::size_t end = json.find_first_of(",}]", at);
    return json.substr(at, end - at);
}

long long JsonInt(const std::string& json, const std::string& key) {
    const std::string text = JsonField(json, key);
    // A missing key gives -999999, which a test can tell from a real 0.
    return text.empty() ? -999999 : std::atoll(text.c_str());
}
} // namespace testsupport
