"""pyserial's own RFC 2217 client on an emulated device: every modem line reads without
an error, and follows the loopback plug (RTS to CTS, DTR to DSR and DCD, RI not wired).

    rfc2217_modem_lines.py <address> <port>

Prints each step's lines and "done", status 0; or what went wrong, status 1.
"""
import sys
import time

import serial

DEADLINE_S = 30.0


def lines(port):
    return {"cts": port.cts, "dsr": port.dsr, "ri": port.ri, "cd": port.cd}


def wait_for(port, expected):
    # The notification comes after the answer to the change: read until it has come.
    deadline = time.monotonic() + DEADLINE_S
    while True:
        got = lines(port)
        if got == expected:
            print("lines", got, flush=True)
            return
        if time.monotonic() > deadline:
            print("expected", expected, "got", got, flush=True)
            sys.exit(1)
        time.sleep(0.01)


def main():
    address, number = sys.argv[1], sys.argv[2]
    port = serial.serial_for_url("rfc2217://%s:%s" % (address, number), timeout=DEADLINE_S)
    wait_for(port, {"cts": True, "dsr": True, "ri": False, "cd": True})
    port.rts = False
    wait_for(port, {"cts": False, "dsr": True, "ri": False, "cd": True})
    port.dtr = False
    wait_for(port, {"cts": False, "dsr": False, "ri": False, "cd": False})
    port.rts = True
    port.dtr = True
    wait_for(port, {"cts": True, "dsr": True, "ri": False, "cd": True})
    # The echo still works beside the notifications.
    port.write(b"loop\xff")
    if port.read(5) != b"loop\xff":
        print("no echo", flush=True)
        sys.exit(1)
    port.close()
    print("done", flush=True)


if __name__ == "__main__":
    main()
