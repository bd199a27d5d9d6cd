#!/usr/bin/env python3
"""An application that keeps one virtual serial port open for its whole life, as a serial
program on a gateway does, driven line by line on standard input:

  mark          remember this moment
  echo TEXT     write TEXT through the port and read it back from the echoing device;
                answers "ok <ms since mark>" or "fail <what came back>"

The port is opened once, at the start, and never again: what passes after the daemon's
restart passes through the descriptors the daemon got back from its store.
usage: port-client.py PORT
"""
import sys
import time

import serial

DEADLINE_S = 60.0


def main(path):
    port = serial.Serial(path, 115200, timeout=0.1)
    mark = time.monotonic()
    print("open", flush=True)
    for line in sys.stdin:
        command, _, text = line.rstrip("\n").partition(" ")
        if command == "mark":
            mark = time.monotonic()
            print("marked", flush=True)
        elif command == "echo":
            data = text.encode()
            port.write(data)
            got = b""
            end = time.monotonic() + DEADLINE_S
            while len(got) < len(data) and time.monotonic() < end:
                got += port.read(len(data) - len(got))
            if got == data:
                print("ok %d" % round((time.monotonic() - mark) * 1000), flush=True)
            else:
                print("fail %r" % got, flush=True)
        else:
            print("fail unknown command %r" % command, flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
