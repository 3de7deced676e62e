/*
 * Holds the set-value and product parameter tables and fills the link slots from configuration
 * rows. A row's link fields go into its slot, with the port text turned into a number on the way,
 * and its set values go into the table. The reset returns both tables and the working
 * configuration to their defaults but does not touch the link slots.
 */
#include "config/configuration.h"

#include "link/slots.h"

#include <climits>
#include <cstdio>

std::array<SensorSetValues, SENSOR_COUNT> SetValueTable;
std::array<ProductParameter, PRODUCT_PARAMETER_COUNT> ProductParameterTable;

void ResetConfigState() {
    SetValueTable.fill(SensorSetValues{});
    ProductParameterTable.fill(ProductParameter{});
    StoreWorkingConfiguration(PanelConfiguration{});
}

void TakeSlotLinkSettings(int sensor, const SensorRowSettings& row) {
    if (sensor < 1 || sensor > SENSOR_COUNT)
        return;
    // Slots are indexed by the sensor number itself, while SetValueTable uses the number less 1.
    SensorSlot& slot = Slots[static_cast<std::size_t>(sensor)];
    slot.enabled = row.enable != 0 ? 1 : 0;
    slot.protocol = row.protocol;
    slot.comPort = row.comPort;
    slot.baudIndex = row.baudIndex;
    std::snprintf(slot.hostName, sizeof slot.hostName, "%s", row.host);
    // A port outside 1..65535 (a text without digits gives 0) then fails the connect with the TCP
    // library's parameter error.
    slot.tcpPort = PortNumberFromText(row.portNumber);
}

void TakeSensorWorkingCopies(int sensor, const SensorRowSettings& row) {
    TakeSlotLinkSettings(sensor, row);
    SetValueTable[static_cast<std::size_t>(sensor - 1)] = row.setValues;
}

std::int32_t PortNumberFromText(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The digits may reach INT_MAX + 1, so that "-2147483648" comes out exact; without the sign
    // the same digits end as 2147483647.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Beyond the range the value only grows: stop at the limit and skip the remaining digits.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<std::int32_t>(value);
}
