// Debug-log reports of the routing units: the "0x<address>::<operation>: " prefix they all
// begin with, and one call that posts a text to the routing unit.
#ifndef KVX3SIGNALROUTERREPORT_H
#define KVX3SIGNALROUTERREPORT_H

#include <cstdint>
#include <string>

// "0x", the object's address in 16 zero-filled lower-case hexadecimal digits, "::", the
// operation and ": ".
std::string KVX3RouterReportPrefix(const void* self, const char* operation);

// Posts the text to the routing debug unit, naming the reporting source unit.
void KVX3RoutingReport(const char* sourceUnit, int32_t severity, int32_t line,
                       const std::string& text);

#endif // KVX3SIGNALROUTERREPORT_H
