#pragma once
// A real mosquitto broker on a free port of 127.0.0.1 with a configuration file of the test, and a
// real subscriber (libmosquitto) that collects what the station publishes.
#include "runtime/process/process.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace testsupport {

// A port nobody listens on right now.
int FreePort();

class TestBroker {
  public:
    // dir: where the configuration, the persistence file and the log go.
    explicit TestBroker(std::string dir);
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    // Lines added to the configuration of the first listener (the station's port), e.g. TLS or a
    // password file; a plain second listener on subscriberPort() is always there.
    void setListenerOptions(std::string options) { listenerOptions_ = std::move(options); }
    void setGlobalOptions(std::string options) { globalOptions_ = std::move(options); }
    // Starts the broker and waits until both ports take connections. false when it does not come up.
    bool start();
    // SIGTERM and wait: the broker saves its persistence file.
    void stop();
    int port() const { return port_; }
    int subscriberPort() const { return subscriberPort_; }
    std::string log() const;

  private:
    std::string dir_;
    std::string listenerOptions_;
    std::string globalOptions_;
    int port_;
    int subscriberPort_;
    proc::Process broker_;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class TestSubscriber {
  public:
    // A persistent session (fixed client id, clean session off) subscribed with QoS 1 to `filter`,
    // so it misses nothing while the broker restarts. Waits for the subscription.
    TestSubscriber(int port, const std::string& filter, const std::string& clientId = "feed-test-subscriber");
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;
    bool subscribed() const { return subscribed_; }
    std::vector<Received> messages();
    // Waits until the messages received satisfy `done`, or the timeout passes; the last result.
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& done, double timeoutSeconds);

  private:
    static void onConnect(mosquitto*, void*, int);
    static void onSubscribe(mosquitto*, void*, int, int, const int*);
    static void onMessage(mosquitto*, void*, const mosquitto_message*);
    mosquitto* mosq_ = nullptr;
    std::string filter_;
    std::mutex mutex_;
    std::vector<Received> received_;
    bool subscribed_ = false;
};

// Starts `broker`, makes the subscriber's persistent session on "vorlanix/#" and stops the
// broker again: its persistence keeps the session, so the subscriber gets whatever the station
// sends while the broker is away as soon as it is back. false when the broker does not come up
// or the subscription is not taken.
bool KeepSubscriberSessionAndStop(TestBroker& broker);

// The text of a JSON member of a flat message: a number's digits, a string's content without
// quotes (escapes left as they are); "" when the key is not there. The first occurrence counts.
std::string JsonField(const std::string& json, const std::string& key);
long long JsonInt(const std::string& json, const std::string& key);

// Runs a command through the shell; true when it exits with 0.
bool Shell(const std::string& command);
} // namespace testsupport
