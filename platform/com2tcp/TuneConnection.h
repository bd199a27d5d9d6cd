#pragma once

// Every connection the bridge carries: no Nagle delay (a serial byte goes out at once),
// and TCP keepalive after 10 s of silence, probing every 2 s, given up after 3 missed
// probes, so a peer that vanished without a word is noticed in about 16 s.
void TuneConnection(int fd);
