/*
 * Drives up to 255 numbered serial ports through QSerialPort and reports failures as negative
 * integers. One table of slots holds all state: OpenComConfig fills a slot, and the other port
 * calls look it up and return a code if it is empty. Reads and writes block in a loop that shares
 * one deadline per call, taken from the slot's time-out. Line errors reach GetComStat by two
 * routes: bits gathered in the slot by the error signal or the Windows driver poll, and on Linux a
 * comparison of driver counters with the last values seen.
 */
#include "runtime/serial/rs232.h"

#include "runtime/files/files.h"
#include "runtime/kits/inifile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/ioctl.h>
#ifdef __linux__
#include <linux/serial.h>
#endif
#endif

namespace {
constexpr int kMaxPort = 255;
constexpr qint64 kReadBufferBytes = 64 * 1024;
constexpr double kDefaultTimeoutSeconds = 5.0;

// These values leave the library as return codes, so changing one changes what callers see. They
// stay negative because ComRd, ComWrt, GetInQLen and GetComStat use zero and positive results for
// counts or status bits.
enum : int {
    kErrUnknown = -1,
    kErrInvalidPort = -2,
    kErrNotOpen = -3,
    kErrIO = -4,
    kErrInvalidParameter = -5,
    kErrNoSuchPort = -6,
    kErrCannotOpen = -7,
    kErrInvalidBaudRate = -14,
    kErrTimeOut = -99,
};

#ifdef __linux__
// Line error counters of the driver; drivers without them (pseudo-terminals) report none.
struct LineCounters {
    int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};
// Leaves *out untouched and returns false when the driver refuses the request, so a caller's
// earlier counters survive a failure.
bool readLineCounters(QSerialPort* p, LineCounters* out) {
    serial_icounter_struct ic{};
    if (::ioctl(static_cast<int>(p->handle()), TIOCGICOUNT, &ic) != 0)
        return false;
    *out = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    return true;
}
#endif

struct Port {
    // Owned by the slot and deleted in releasePort; a non-null pointer is what marks the port as
    // open.
    QSerialPort* serial = nullptr;
    QMetaObject::Connection errorConnection;
    double timeoutSeconds = kDefaultTimeoutSeconds;
    int pendingStatus = 0; // errors reported since the last GetComStat
#ifdef __linux__
    // Set once at open. While it is false, lineErrorBits reports nothing on Linux instead of
    // comparing against counters that were never read.
    bool haveCounters = false;
    LineCounters counters;
#endif
};

// Slot 0 stays unused so that a port number is its own index. Callers must check validPort first,
// because operator[] does no range check.
std::array<Port, kMaxPort + 1>& ports() {
    static std::array<Port, kMaxPort + 1> p;
    return p;
}

bool validPort(int port) {
    return port >= 1 && port <= kMaxPort;
}

Port* openPort(int port) {
    if (!validPort(port))
        return nullptr;
    Port& p = ports()[static_cast<std::size_t>(port)];
    return p.serial ? &p : nullptr;
}

// The open port n, or nullptr with the library's code for an invalid or a closed port in *code.
Port* openPortOrCode(int port, int* code) {
    *code = validPort(port) ? kErrNotOpen : kErrInvalidPort;
    // *code is filled in even when the port is open, so it means something only if nullptr comes
    // back.
    return openPort(port);
}

// The device behind port n. Windows names its ports itself; elsewhere the port table in the
// program directory names the device, and without an entry the n-th standard port is taken.
void deviceFor(int port, char* device, std::size_t size) {
#ifdef _WIN32
    std::snprintf(device, size, "COM%d", port);
#else
    // The default name is written first, so every early return below still leaves a usable device.
    // Port 3, for example, gives "/dev/ttyS2", and the table key looked up for it is "COM3".
    std::snprintf(device, size, "/dev/ttyS%d", port - 1);
    char dir[MAX_PATHNAME_LEN] = {};
    if (GetProjectDir(dir) != 0 || dir[0] == '\0')
        return;
    char path[MAX_PATHNAME_LEN + 32];
    std::snprintf(path, sizeof path, "%s%cSerialPorts.cfg", dir, PATH_SEPARATOR);
    IniText doc = Ini_New(0);
    if (!doc)
        return;
    char key[16];
    std::snprintf(key, sizeof key, "COM%d", port);
    char named[MAX_PATHNAME_LEN] = {};
    if (Ini_ReadFromFile(doc, path) > 0 &&
        Ini_GetStringIntoBuffer(doc, "Serial Ports", key, named, sizeof named) > 0 && named[0] != '\0')
        std::snprintf(device, size, "%s", named);
    Ini_Dispose(doc);
#endif
}

int statusBitsFor(QSerialPort::SerialPortError e) {
    switch (e) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        return RS232_STATUS_DEVICE_ERROR;
    default:
        return 0; // time-outs and refused settings are results of a call, not a state of the line
    }
}

// Keeps an expired wait (-99) apart from a failed device (-4), so a caller of ComWrt can tell a
// slow line from a broken one.
int ioErrorCode(QSerialPort::SerialPortError e) {
    return e == QSerialPort::TimeoutError ? kErrTimeOut : kErrIO;
}

// Does nothing on a closed slot. The signal is disconnected before close, so nothing the closing
// port emits can set status bits. The final reset also drops the time-out, pending bits and
// counters, so the next opening starts from defaults.
void releasePort(Port& p) {
    if (!p.serial)
        return;
    QObject::disconnect(p.errorConnection);
    p.serial->close();
    delete p.serial;
    p = Port{};
}

void closeAllAtExit() {
    for (auto& p : ports())
        releasePort(p);
}

#ifdef _WIN32
// The driver's input count and line errors come from one call that also clears the errors, so
// the errors are kept for the next GetComStat whichever function asked.
long long pollDriver(Port& p) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(static_cast<HANDLE>(p.serial->handle()), &errors, &stat))
        return 0;
    // Bits are added with OR and never cleared here, so errors seen by several polls, including
    // those made through GetInQLen, pile up until GetComStat takes them.
    if (errors & CE_BREAK)
        p.pendingStatus |= RS232_STATUS_BREAK;
    if (errors & CE_FRAME)
        p.pendingStatus |= RS232_STATUS_FRAMING;
    if (errors & CE_OVERRUN)
        p.pendingStatus |= RS232_STATUS_OVERRUN;
    if (errors & CE_RXPARITY)
        p.pendingStatus |= RS232_STATUS_PARITY;
    if (errors & CE_RXOVER)
        p.pendingStatus |= RS232_STATUS_INPUT_LOST;
    return static_cast<long long>(stat.cbInQue);
}
#endif

// Bytes that have reached the operating system's queue but not yet the port object's buffer.
long long systemQueueLength(Port& p) {
#ifdef _WIN32
    return pollDriver(p);
#else
    int n = 0;
    if (::ioctl(static_cast<int>(p.serial->handle()), FIONREAD, &n) != 0)
        return 0;
    return n;
#endif
}

// Line errors the driver counted since the last look.
int lineErrorBits(Port& p) {
    int bits = 0;
#ifdef __linux__
    LineCounters now;
    if (p.haveCounters && readLineCounters(p.serial, &now)) {
        // The counters only need to differ. If frame goes from 3 to 5, one framing bit is set and
        // the number of errors is not passed on.
        if (now.brk != p.counters.brk)
            bits |= RS232_STATUS_BREAK;
        if (now.frame != p.counters.frame)
            bits |= RS232_STATUS_FRAMING;
        if (now.overrun != p.counters.overrun)
            bits |= RS232_STATUS_OVERRUN;
        if (now.parity != p.counters.parity)
            bits |= RS232_STATUS_PARITY;
        if (now.bufOverrun != p.counters.bufOverrun)
            bits |= RS232_STATUS_INPUT_LOST;
        // Moving the baseline forward makes each counted error show up in one status reading only.
        p.counters = now;
    }
#elif defined(_WIN32)
    // Called for its side effect: the errors land in pendingStatus, the returned queue length is
    // ignored and bits stays 0.
    pollDriver(p);
#else
    (void)p;
#endif
    return bits;
}

// Converts seconds to whole milliseconds, cutting off fractions: 2.5 gives 2500 and 0.0004 gives
// 0, which means no waiting. Huge or infinite values are capped at INT_MAX, since casting a double
// outside the int range is undefined.
int deadlineMs(double seconds) {
    const double ms = seconds * 1000.0;
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}
} // namespace

int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize) {
    // All arguments are checked before the slot is touched, so a call with bad parameters leaves
    // an already open port running. The parity check also guards the array index used further
    // down.
    if (!validPort(port))
        return kErrInvalidPort;
    if (baudRate <= 0 || baudRate > INT_MAX)
        return kErrInvalidBaudRate;
    if (parity < NO_PARITY || parity > SPACE_PARITY || dataBits < 5 || dataBits > 8 || stopBits < 1 ||
        stopBits > 2)
        return kErrInvalidParameter;
    // The queues of the port object grow as needed; the sizes are accepted for the callers' sake.
    (void)inputQueueSize;
    (void)outputQueueSize;

    Port& p = ports()[static_cast<std::size_t>(port)];
    // From here on a failure leaves the port closed, even if it was open before the call.
    releasePort(p); // opening an open port opens it afresh with the new settings

    char device[MAX_PATHNAME_LEN] = {};
    if (deviceName && deviceName[0] != '\0')
        std::snprintf(device, sizeof device, "%s", deviceName);
    else
        deviceFor(port, device, sizeof device);

    // The flag keeps the routine from being registered twice. Without an application object it
    // stays false, and the next opening tries again.
    static bool postRoutineInstalled = false;
    if (!postRoutineInstalled && QCoreApplication::instance()) {
        // Ports must not outlive the application object.
        qAddPostRoutine(closeAllAtExit);
        postRoutineInstalled = true;
    }

    auto* s = new QSerialPort();
    s->setPortName(QString::fromLocal8Bit(device));
    // A device that sends faster than the station reads fills this much and then the operating
    // system's queue; memory does not grow with it.
    s->setReadBufferSize(kReadBufferBytes);
    if (!s->open(QIODevice::ReadWrite)) {
        // The error has to be read before the object that holds it is deleted.
        const QSerialPort::SerialPortError e = s->error();
        delete s;
        return e == QSerialPort::DeviceNotFoundError ? kErrNoSuchPort : kErrCannotOpen;
    }
    if (!s->setBaudRate(static_cast<qint32>(baudRate))) {
        s->close();
        delete s;
        return kErrInvalidBaudRate;
    }
    // Indexed directly by the parity argument, so the order must match NO_PARITY (0) to
    // SPACE_PARITY (4).
    static constexpr QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                       QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                       QSerialPort::SpaceParity};
    // The chain stops at the first setting the device refuses, and any refusal gives -5.
    const bool configured = s->setParity(parities[parity]) &&
                            s->setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
                            s->setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
                            s->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        s->close();
        delete s;
        return kErrInvalidParameter;
    }

    // The slot is filled only after every setting was accepted, so no other call ever sees a
    // half-configured port.
    p.serial = s;
    p.timeoutSeconds = kDefaultTimeoutSeconds;
    p.pendingStatus = 0;
    // Connected last, so errors raised while opening and configuring do not appear in GetComStat.
    // The handler captures the port number, not a slot pointer, and looks the port up again each
    // time it runs.
    p.errorConnection =
        QObject::connect(s, &QSerialPort::errorOccurred, [port](QSerialPort::SerialPortError e) {
            if (Port* op = openPort(port))
                op->pendingStatus |= statusBitsFor(e);
        });
#ifdef __linux__
    // Takes the present counts as the baseline, so errors counted before this opening are not
    // reported as new.
    p.haveCounters = readLineCounters(s, &p.counters);
#endif
    return 0;
}

int CloseCom(int port) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    releasePort(*p);
    return 0;
}

int SetComTime(int port, double timeoutSeconds) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(timeoutSeconds >= 0.0))
        return kErrInvalidParameter;
    p->timeoutSeconds = timeoutSeconds;
    return 0;
}

int FlushInQ(int port) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    // Empties the port object's buffer and the operating system's input queue.
    return p->serial->clear(QSerialPort::Input) ? 0 : kErrIO;
}

int FlushOutQ(int port) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    // Discards bytes not yet sent, such as those a timed-out ComWrt left behind; it does not wait
    // for them to go out.
    return p->serial->clear(QSerialPort::Output) ? 0 : kErrIO;
}

int SetCTSMode(int port, int mode) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    if (mode < RS232_HANDSHAKE_OFF || mode > RS232_HANDSHAKE_CTS_RTS_DTR)
        return kErrInvalidParameter;
    const auto flow = mode == RS232_HANDSHAKE_OFF ? QSerialPort::NoFlowControl : QSerialPort::HardwareControl;
    return p->serial->setFlowControl(flow) ? 0 : kErrIO;
}

int ComWrt(int port, const char* buffer, int count) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    if (count < 0 || (count > 0 && !buffer))
        return kErrInvalidParameter;
    if (count == 0)
        return 0;
    QSerialPort* s = p->serial;
    s->clearError(); // a time-out of an earlier read must not colour this write's result
    // Accepting fewer bytes than asked counts as a failure, so a non-negative result is always the
    // full count.
    if (s->write(buffer, count) != count)
        return ioErrorCode(s->error());
    s->flush();
    // One deadline covers the whole loop, so several partial writes share the time-out instead of
    // each getting a fresh one.
    QDeadlineTimer deadline(deadlineMs(p->timeoutSeconds));
    while (s->bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return kErrTimeOut;
        if (!s->waitForBytesWritten(static_cast<int>(std::min<qint64>(left, INT_MAX))))
            return ioErrorCode(s->error());
    }
    return count;
}

int ComRd(int port, char* buffer, int count) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    if (count < 0 || (count > 0 && !buffer))
        return kErrInvalidParameter;
    QSerialPort* s = p->serial;
    // Clears an old error so that the time-out test below judges only this call's wait.
    s->clearError();
    QDeadlineTimer deadline(deadlineMs(p->timeoutSeconds));
    int got = 0;
    while (got < count) {
        // Takes what is buffered before any waiting. With count 10 and 4 bytes there, got becomes
        // 4 and the loop waits for the other 6; if the time runs out first, the result is 4, not
        // an error.
        const qint64 n = s->read(buffer + got, count - got);
        if (n < 0)
            return kErrIO;
        got += static_cast<int>(n);
        if (got == count)
            break;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        if (!s->waitForReadyRead(static_cast<int>(std::min<qint64>(left, INT_MAX)))) {
            // Whatever the wait brought in before it ended is still taken.
            if (s->bytesAvailable() > 0)
                continue;
            if (s->error() == QSerialPort::TimeoutError)
                break;
            return kErrIO;
        }
    }
    return got;
}

int GetInQLen(int port) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    // Adds two separate stores: bytes already in the port object and bytes still with the system.
    // On Windows the second query also collects line errors into pendingStatus.
    const long long n = p->serial->bytesAvailable() + systemQueueLength(*p);
    return static_cast<int>(std::min<long long>(n, INT_MAX));
}

int GetComStat(int port) {
    int code = 0;
    Port* p = openPortOrCode(port, &code);
    if (!p)
        return code;
    // Must run before pendingStatus is read, because on Windows this call is what adds the
    // driver's errors to it. Framing (0x02) together with parity (0x08) gives 0x0A.
    const int lineBits = lineErrorBits(*p);
    const int bits = p->pendingStatus | lineBits;
    p->pendingStatus = 0;
    return bits;
}

// Returns string literals, which stay valid for the whole run and must not be freed. Unlisted
// codes, positive counts included, get the default text.
const char* GetRS232ErrorString(int code) {
    switch (code) {
    case 0:
        return "No error";
    case kErrUnknown:
        return "Unknown system error";
    case kErrInvalidPort:
        return "Invalid port number";
    case kErrNotOpen:
        return "Port is not open";
    case kErrIO:
        return "I/O error";
    case kErrInvalidParameter:
        return "Invalid parameter";
    case kErrNoSuchPort:
        return "No such serial port";
    case kErrCannotOpen:
        return "Cannot open port";
    case kErrInvalidBaudRate:
        return "Invalid baud rate";
    case kErrTimeOut:
        return "Time-out";
    default:
        return "Unknown error code";
    }
}
