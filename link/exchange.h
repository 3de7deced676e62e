#pragma once
// One request to one sensor and the wait, with the user interface kept alive, for its complete
// answer; the sensor identification. Each call names the slot it acts on and hands its outcome
// back as a value, so an exchange with one sensor can wait while another sensor's link is worked on.
#include "link/frame.h"
#include "link/slots.h"

#include <cstdint>

constexpr double ANSWER_TIMEOUT = 3.0;
constexpr int IDENT_TEXT_LEN = 255;

// What one exchange found.
struct ExchangeResult {
    // The answer arrived in time and passed both checks (it is then taken, at the front of the
    // slot's buffer).
    bool ok = false;
    // The serial port's error status at the end of the exchange (a port error spoils the answer);
    // 0 without one and on a TCP link.
    int portError = 0;
};

// Sends the request on the slot's link and waits for the answer, the first frame after the request,
// read by ReadFrame: up to ANSWER_TIMEOUT for its header, and once the header is in, up to
// ANSWER_TIMEOUT again for its data. Not ok when it failed a check, a port error spoiled it or it
// did not arrive in time.
ExchangeResult ExchangeFrame(SensorSlot& slot, const SensorRequest& request);
// Tells the sensor to stop sending by itself; the result of the exchange.
ExchangeResult StopAutoSend(SensorSlot& slot);

// The outcome of an identification: ok and the sensor's text, or not ok.
struct Identification {
    bool ok = false;
    char text[IDENT_TEXT_LEN + 1] = {};
};
// Identifies the sensor on the slot's link.
Identification IdentifySensor(SensorSlot& slot);
// The identification the answer taken last carries (at the front of the slot's buffer).
Identification IdentificationOfAnswer(const SensorSlot& slot);

// An exchange that does not wait, for a sensor that comes back while the others run: the request
// goes out with BeginExchange, and each PollExchange looks once at what has arrived, with the same
// two waits as ExchangeFrame. A late answer is left to the next request's clearing.
struct PendingExchange {
    double start = 0.0;
    bool headerIn = false;
};
enum class ExchangeState { Waiting, Answered, Failed };
PendingExchange BeginExchange(SensorSlot& slot, const SensorRequest& request);
ExchangeState PollExchange(SensorSlot& slot, PendingExchange& pending);

// What an identification shows: the sensor's text, or "TIMEOUT" when it did not answer.
inline const char* IdentificationText(const Identification& id) {
    return id.ok ? id.text : "TIMEOUT";
}
