#pragma once
// A pseudo-terminal pair for serial-port tests: the station opens the slave device through the
// port table, the test plays the sensor on the master side. Pseudo-terminals exist on POSIX
// systems only; elsewhere a pair is never ok().
#include <cstddef>
#include <string>

namespace proc {
// A serial line's settings as the device holds them.
struct LineSettings {
    bool read = false; // false: the device could not be asked
    long inputBaud = 0;
    long outputBaud = 0;
    int dataBits = 0;
    bool parity = false;
    bool twoStopBits = false;
    bool hardwareHandshake = false;
};

class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    // Closes the master side, as a pulled cable or adapter would end the line.
    void closeMaster();
    // The far end hangs up while the master's number stays taken: the master becomes the null
    // device, so what is written is lost and nothing more arrives.
    bool hangUp();
    const std::string& slavePath() const { return slavePath_; }
    // Writes all bytes to the master side.
    void write(const void* data, std::size_t size);
    // Reads what is available on the master side within timeoutMs.
    std::string read(int timeoutMs, std::size_t atMost = 4096);
    // The slave device's settings, read through a descriptor of its own.
    LineSettings deviceSettings() const;

  private:
    int master_ = -1;
    int slave_ = -1; // kept open so the slave keeps its settings between opens
    std::string slavePath_;
};

// A terminal device opened for reading and writing (not as the controlling terminal); -1 when it
// cannot be opened.
int OpenDevice(const std::string& path);
void CloseDevice(int fd);
// Descriptors of PtyPair::master() or OpenDevice.
bool WaitDeviceReadable(int fd, int timeoutMs);
// One read: the count, 0 at the end, negative on an error.
long ReadDevice(int fd, void* buf, std::size_t size);
bool WriteDevice(int fd, const void* data, std::size_t size);
} // namespace proc
