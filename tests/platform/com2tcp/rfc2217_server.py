"""An RFC 2217 server built from pyserial's serial.rfc2217.PortManager, used by the
bridge's tests as a peer written by somebody else.

    rfc2217_server.py <serial device>

Listens on a free port of 127.0.0.1, prints "listening on port N", serves one
connection between it and the serial device, and ends when the connection does.
The device is a pty: it has no modem lines, so they read as inactive and setting
them does nothing, as on a three-wire serial cable.
"""
import socket
import sys
import threading

import serial
import serial.rfc2217


class PtySerial(serial.Serial):
    """A real serial object whose modem lines are those of a three-wire cable."""

    def _update_rts_state(self):
        pass

    def _update_dtr_state(self):
        pass

    @property
    def cts(self):
        return False

    @property
    def dsr(self):
        return False

    @property
    def ri(self):
        return False

    @property
    def cd(self):
        return False


class Connection:
    """The network side PortManager writes its telnet answers to."""

    def __init__(self, sock):
        self._sock = sock
        self._lock = threading.Lock()

    def write(self, data):
        with self._lock:
            self._sock.sendall(data)


def serial_to_network(port, manager, connection, done):
    while not done.is_set():
        data = port.read(port.in_waiting or 1)
        if data:
            connection.write(b"".join(manager.escape(data)))


def main():
    port = PtySerial(sys.argv[1], baudrate=115200, timeout=0.2)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("listening on port %d" % listener.getsockname()[1], flush=True)
    sock, _ = listener.accept()
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    connection = Connection(sock)
    manager = serial.rfc2217.PortManager(port, connection)
    done = threading.Event()
    reader = threading.Thread(target=serial_to_network, args=(port, manager, connection, done))
    reader.start()
    print("connected", flush=True)
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                break
            port.write(b"".join(manager.filter(data)))
    finally:
        done.set()
        reader.join()


if __name__ == "__main__":
    main()
