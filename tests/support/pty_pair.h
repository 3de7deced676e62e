#pragma once
// A pseudo-terminal pair for serial-port tests: the station opens the slave device through the
// port table, the test plays the sensor on the master side.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    // Closes the master side, as a pulled cable or adapter would end the line.
    void closeMaster();
    const std::string& slavePath() const { return slavePath_; }
    // Writes all bytes to the master side.
    void write(const void* data, std::size_t size);
    // Reads what is available on the master side within timeoutMs.
    std::string read(int timeoutMs, std::size_t atMost = 4096);

  private:
    int master_ = -1;
    int slave_ = -1; // kept open so the slave keeps its settings between opens
    std::string slavePath_;
};

// Writes "SerialPorts.cfg" in dir naming a device for each COM<port>.
void WriteSerialPortTable(const std::string& dir, const std::vector<std::pair<int, std::string>>& ports);
} // namespace testsupport
