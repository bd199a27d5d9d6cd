"""A serial program on a virtual port, as a user's would be: pyserial on COMn sets its
line, and the test checks that the server's serial line follows.

    rfc2217_client.py <port> <server's serial device>

For each setting in turn (9600 8N1; 57600 8N2 with RTS/CTS) it changes the port, waits
until the server's serial device has the same speed, stop bits and flow control
(printing "settled BAUD in MS ms"), then sends 1 MiB of random bytes and reads them back
from the server side's echo, printing "echo BAUD ok". Ends with "done" and status 0, or
prints what went wrong and ends with 1.
"""
import os
import random
import sys
import termios
import threading
import time

import serial

STEPS = [
    (9600, serial.STOPBITS_ONE, False),
    (57600, serial.STOPBITS_TWO, True),
]
SPEEDS = {9600: termios.B9600, 57600: termios.B57600}
ECHO_BYTES = 1024 * 1024
DEADLINE_S = 30.0


def server_has(device_fd, baud, stopbits, rtscts):
    attributes = termios.tcgetattr(device_fd)
    cflag = attributes[2]
    return (attributes[5] == SPEEDS[baud]
            and bool(cflag & termios.CSTOPB) == (stopbits == serial.STOPBITS_TWO)
            and bool(cflag & termios.CRTSCTS) == rtscts)


def echo(port, data):
    received = bytearray()

    def read():
        deadline = time.monotonic() + 120
        while len(received) < len(data) and time.monotonic() < deadline:
            received.extend(port.read(len(data) - len(received)))

    reader = threading.Thread(target=read)
    reader.start()
    for start in range(0, len(data), 4096):
        port.write(data[start:start + 4096])
    reader.join()
    return bytes(received)


def main():
    port_path, server_device = sys.argv[1], sys.argv[2]
    device_fd = os.open(server_device, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    port = serial.Serial(port_path, baudrate=STEPS[0][0], timeout=0.5)
    randomness = random.Random(2217)
    for baud, stopbits, rtscts in STEPS:
        started = time.monotonic()
        port.baudrate = baud
        port.stopbits = stopbits
        port.rtscts = rtscts
        while not server_has(device_fd, baud, stopbits, rtscts):
            if time.monotonic() - started > DEADLINE_S:
                print("not settled: %d" % baud, flush=True)
                return 1
            time.sleep(0.002)
        print("settled %d in %d ms" % (baud, (time.monotonic() - started) * 1000), flush=True)
        data = randomness.randbytes(ECHO_BYTES)
        back = echo(port, data)
        if back != data:
            print("echo %d wrong: %d of %d bytes back" % (baud, len(back), len(data)),
                  flush=True)
            return 1
        print("echo %d ok" % baud, flush=True)
    print("done", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
