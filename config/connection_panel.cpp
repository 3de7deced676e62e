// The connection panel: the host list, the connection test on slot 0 and the hand-over of the
// connection settings to a configuration row.
#include "config/configuration.h"

#include "link/exchange.h"
#include "link/slots.h"
#include "runtime/kits/combobox.h"
#include "runtime/tcp/tcpsupp.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int MAX_HOST_ENTRIES = 10;
// The status field holds up to 255 characters; a host name may take nearly all of them.
constexpr std::size_t STATUS_FIELD_LEN = 255;
constexpr std::size_t STATUS_TEXT_LEN = std::size_t{HOST_NAME_LEN} + 128;

// The link settings of the connection panel into slot 0 (all but the port number).
void TakePanelLinkSettings() {
    const int panel = Panels.connectionPanel;
    SensorSlot& slot = Slots[0];
    GetCtrlVal(panel, COMCONFP_PROTOCOL, &slot.protocol);
    GetCtrlVal(panel, COMCONFP_COMPORT, &slot.comPort);
    GetCtrlVal(panel, COMCONFP_BAUD, &slot.baudIndex);
    GetCtrlVal(panel, COMCONFP_HOST, slot.hostName);
}

// Keeps the host list most recently used first, without duplicates, at most ten long.
void UpdateHostList() {
    const int panel = Panels.connectionPanel;
    GetCtrlVal(panel, COMCONFP_HOST, Slots[0].hostName);
    int index = -1;
    Combo_GetIndexFromValue(panel, COMCONFP_HOST, &index, Slots[0].hostName);
    if (index >= 0)
        Combo_DeleteComboItem(panel, COMCONFP_HOST, index, 1);
    Combo_InsertComboItem(panel, COMCONFP_HOST, 0, Slots[0].hostName);
    int count = 0;
    Combo_GetComboAttribute(panel, COMCONFP_HOST, COMBO_ATTR_NUM_ITEMS, &count);
    if (count > MAX_HOST_ENTRIES)
        Combo_DeleteComboItem(panel, COMCONFP_HOST, MAX_HOST_ENTRIES, -1);
}

// The help text of a connection panel element on a right click.
void Help(int event, const char* text) {
    if (event == EVENT_RIGHT_CLICK)
        MessagePopup("INFO!", text);
}
} // namespace

void ShowLinkKindFields(int rowPanel, int sensorPanel, bool enabled, std::uint16_t protocol) {
    const bool serial = enabled && protocol == PROTOCOL_RS232;
    const bool tcp = enabled && protocol != PROTOCOL_RS232;
    const auto show = [](int panel, int control, bool visible) {
        SetCtrlAttribute(panel, control, ATTR_VISIBLE, visible ? 1 : 0);
    };
    // The link kind shows with the row's other connection elements.
    show(rowPanel, SENSROWP_PROTOCOL, enabled);
    show(rowPanel, SENSROWP_COMPORT, serial);
    show(rowPanel, SENSROWP_BAUD, serial);
    show(rowPanel, SENSROWP_HOST, tcp);
    show(rowPanel, SENSROWP_PORTNUM, tcp);
    show(sensorPanel, PAGEPC4_COMPORT, serial);
    show(sensorPanel, PAGEPC4_HOST, tcp);
}

LinkOutcome OpenSlotLinkWaiting(SensorSlot& slot) {
    // A TCP connect may take up to the link's time-out.
    SetWaitCursor(1);
    const LinkOutcome outcome = OpenSlotLink(slot);
    SetWaitCursor(0);
    return outcome;
}

namespace {
// What a failed connection test tells the person at the panel. The link's outcome carries the
// short text (the TCP library's name of the error); the panel says what happened in words, naming
// the host and port tried. A serial port's texts read well as they are.
void ShowLinkFailure(const SensorSlot& slot, const LinkOutcome& outcome) {
    if (slot.protocol != PROTOCOL_TCP) {
        SetCtrlVal(Panels.connectionPanel, COMCONFP_STATUS, outcome.text);
        return;
    }
    char text[STATUS_TEXT_LEN];
    const char* host = slot.hostName;
    const int port = slot.tcpPort;
    switch (outcome.code) {
    case -2:
        std::snprintf(text, sizeof text, "Connection refused: nothing answers at %s, port %d", host, port);
        break;
    case -4:
        std::snprintf(text, sizeof text, "Host not found: %s", host);
        break;
    case -9:
        std::snprintf(text, sizeof text, "Not a host and port that can be connected to: %s, port %d", host,
                      port);
        break;
    case -11:
        std::snprintf(text, sizeof text, "No answer from %s, port %d, within %u seconds", host, port,
                      TCP_TIMEOUT_MS / 1000);
        break;
    case -17:
        std::snprintf(text, sizeof text, "No network route to %s", host);
        break;
    default:
        std::snprintf(text, sizeof text, "Connection to %s, port %d failed (%s)", host, port, outcome.text);
        break;
    }
    text[STATUS_FIELD_LEN] = '\0';
    SetCtrlVal(Panels.connectionPanel, COMCONFP_STATUS, text);
}
} // namespace

void ShowIdentification(const Identification& id) {
    SetCtrlVal(Panels.connectionPanel, COMCONFP_STATUS, IdentificationText(id));
}

void TestConnection() {
    const int panel = Panels.connectionPanel;
    SetCtrlVal(panel, COMCONFP_STATUS, "TRY");
    TakePanelLinkSettings();
    char portText[PORT_NUMBER_LEN + 1] = "";
    GetCtrlVal(panel, COMCONFP_PORTNUM, portText);
    SensorSlot& slot = Slots[0];
    slot.tcpPort = PortNumberFromText(portText);

    // Another link kind has nothing to open and nothing to identify.
    if (slot.protocol == PROTOCOL_RS232 || slot.protocol == PROTOCOL_TCP) {
        const LinkOutcome outcome = OpenSlotLinkWaiting(slot);
        if (outcome.ok())
            ShowIdentification(IdentifySensor(slot));
        else
            ShowLinkFailure(slot, outcome);
    }

    // The test keeps no conversation open; a serial port stays open until the links are closed.
    if (slot.tcpConnected) {
        DisconnectFromTCPServer(slot.tcpHandle);
        slot.tcpConnected = 0;
    }
}

void AssignConnectionSettings() {
    const int panel = Panels.connectionPanel;
    char target[NAME_LEN + 1] = "";
    GetCtrlVal(panel, COMCONFP_TARGET, target);
    TakePanelLinkSettings();
    char portText[PORT_NUMBER_LEN + 1] = "";
    GetCtrlVal(panel, COMCONFP_PORTNUM, portText);
    const SensorSlot& slot = Slots[0];
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        if (std::strcmp(SensorLabels[static_cast<std::size_t>(n - 1)], target) != 0)
            continue;
        int row = Panels.sensorConfigRows[static_cast<std::size_t>(n - 1)];
        SetCtrlVal(row, SENSROWP_PROTOCOL, static_cast<int>(slot.protocol));
        SetCtrlVal(row, SENSROWP_COMPORT, static_cast<int>(slot.comPort));
        SetCtrlVal(row, SENSROWP_BAUD, static_cast<int>(slot.baudIndex));
        SetCtrlVal(row, SENSROWP_HOST, slot.hostName);
        SetCtrlVal(row, SENSROWP_PORTNUM, portText);
    }
}

int CBF_EditConfComProtocol(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        ApplyConnectionPanelLinkKind();
    Help(event, " Select RS232 or TCP/IP Interface. ");
    return 0;
}

int CBF_EditSelectConfComPort(int, int, int event, void*, int, int) {
    Help(event, " Select a serial COM-PORT.");
    return 0;
}

int CBF_EditSelectConfBaudrate(int, int, int event, void*, int, int) {
    Help(event,
         "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \nmust work with "
         "the same Baudrate. ");
    return 0;
}

int CBF_StringConfIpAdress(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        UpdateHostList();
    Help(event, " Select a Server by name or IP address.");
    return 0;
}

int CBF_StringConfPortNumber(int, int, int event, void*, int, int) {
    Help(event, " Select a port number.");
    return 0;
}

int CBF_ButtonConfTryToConnect(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        // Dimmed while the test waits, so the events processed meanwhile cannot start it again.
        SetCtrlAttribute(panel, control, ATTR_DIMMED, 1);
        TestConnection();
        SetCtrlAttribute(panel, control, ATTR_DIMMED, 0);
    }
    Help(event, " Try to connect sensor.");
    return 0;
}

int CBF_ButtonAssignConSetToSensor(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        AssignConnectionSettings();
        TakeConnectionFields();
        ApplyLinkKind();
        RemovePopup(0);
    }
    Help(event, " Accept settings and close panel.");
    return 0;
}
