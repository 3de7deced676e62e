#pragma once
// One request to one sensor and the wait, with the user interface kept alive, for its complete
// answer; the sensor identification.
#include "link/frame.h"

#include <cstdint>

constexpr double ANSWER_TIMEOUT = 3.0;
constexpr int IDENT_TEXT_LEN = 255;

extern char IdentText[IDENT_TEXT_LEN + 1];
extern std::int16_t IdentOk;

// On CurrentSlot: sends the first n bytes of TxFrame and waits for the answer, the first frame after
// the request, read by ReadFrame: up to ANSWER_TIMEOUT for its header, and once the header is in, up
// to ANSWER_TIMEOUT again for its data. 1 when it passed both checks (it is then
// taken, at the front of the slot's buffer), -1 when it failed a check, a port error spoiled it or
// it did not arrive in time.
int ExchangeFrame(int n);
// Tells the sensor to stop sending by itself; the result of the exchange.
int StopAutoSend();
// Identifies the sensor of CurrentSlot: IdentOk 1 and the sensor's text in IdentText, or IdentOk 0.
void IdentifySensor();
// What an identification shows: the sensor's text, or "TIMEOUT" when it did not answer.
inline const char* IdentificationText() {
    return IdentOk == 1 ? IdentText : "TIMEOUT";
}

void ResetExchangeState();
