#pragma once

#include <span>

// One table of setting values that the device core, the settings dialog and pelrinctl
// must all take or all refuse: in range, just outside, absurd. Each value differs from
// what the tests' devices hold (a 127.x.y.z address with mask 255.0.0.0, a TCP server),
// so each is a change the rules judge. The mask rows come last: a front end that keeps
// one device across the rows judges the addresses with the /8.
struct FieldValueCase
{
    const char* key;
    const char* value;
    bool taken;
};

inline constexpr FieldValueCase FieldValueCases[] = {
    {"local-port", "1", true},
    {"local-port", "65535", true},
    {"local-port", "0", false},
    {"local-port", "65536", false},
    {"local-port", "70000", false},
    {"local-port", "-1", false},
    {"local-port", "99999999999", false},
    {"remote-port", "5002", true},
    {"remote-port", "0", false},
    {"remote-port", "65536", false},
    {"byte-timeout", "0", true},
    {"byte-timeout", "65535", true},
    {"byte-timeout", "-1", false},
    {"byte-timeout", "65536", false},
    {"byte-timeout", "2147483647", false},
    {"max-packet", "0", true},
    {"max-packet", "65535", true},
    {"max-packet", "-1", false},
    {"max-packet", "65536", false},
    {"ip", "127.0.1.2", true},
    {"ip", "127.255.255.255", false}, // its /8's broadcast address
    {"ip", "127.0.0.0", false},       // its /8's network address
    {"ip", "239.1.1.1", false},
    {"ip", "0.0.0.0", false},
    {"remote-ip", "127.0.0.2", true},
    {"remote-ip", "0.0.0.0", false},
    {"remote-ip", "224.0.0.1", false},
    {"remote-ip", "255.255.255.255", false},
    {"gateway", "0.0.0.0", true},
    {"gateway", "127.0.0.254", true},
    {"gateway", "224.0.0.1", false},
    {"gateway", "255.255.255.255", false},
    {"mask", "255.255.0.0", true},
    {"mask", "255.0.255.0", false},
    {"mask", "0.0.0.0", false},
};
