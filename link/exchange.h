#pragma once
// One request to one sensor and the wait, with the user interface kept alive, for its complete
// answer; the sensor identification; copying an answer's data words out.
#include "link/frame.h"

#include <array>
#include <cstdint>

constexpr double ANSWER_TIMEOUT = 3.0;
constexpr int IDENT_TEXT_LEN = 255;
constexpr int MEASUREMENT_WORD_COUNT = 1024;
// The receive buffer holds this many data bytes behind the header, so at most half as many words.
constexpr int MAX_ANSWER_DATA = MAX_FRAME_DATA;
constexpr int MAX_DATA_WORDS = MAX_ANSWER_DATA / 2;

extern char IdentText[IDENT_TEXT_LEN + 1];
extern std::int16_t IdentOk;
extern std::array<std::uint16_t, MEASUREMENT_WORD_COUNT> MeasurementWords;

// The sixteen values of the measurement being evaluated and recorded: data[0] is DATA1.
struct Measurement {
    std::array<std::int16_t, 16> data{};
    std::int16_t& DATA(int n) { return data[static_cast<std::size_t>(n - 1)]; }
    std::int16_t DATA(int n) const { return data[static_cast<std::size_t>(n - 1)]; }
};
extern Measurement CurrentMeasurement;

// On CurrentSlot: sends the first n bytes of TxFrame and waits for a valid header and the valid
// data it announces. 1 on success, -1 otherwise.
int ExchangeFrame(int n);
int WaitAnswerHeader();
int WaitAnswerData();
// Tells the sensor to stop sending by itself; the result of the exchange.
int StopAutoSend();
// Identifies the sensor of CurrentSlot: IdentOk 1 and the sensor's text in IdentText, or IdentOk 0.
void IdentifySensor();
// What an identification shows: the sensor's text, or "TIMEOUT" when it did not answer.
inline const char* IdentificationText() {
    return IdentOk == 1 ? IdentText : "TIMEOUT";
}
// Copies the answer data words of slot k into MeasurementWords (the rest zero).
void CopyDataWords(int slot);
// MeasurementWords[0..15] into CurrentMeasurement DATA1..DATA16.
void MirrorMeasurementWords();

void ResetExchangeState();
