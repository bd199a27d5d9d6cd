# A serial program that keeps its port open: answers each line it reads with
# "echo:<line>" and says "got <line>" on standard output. It never reopens the port;
# an error on it (EIO once the pty is gone) ends it with a traceback.
import sys

import serial

port = serial.Serial(sys.argv[1], timeout=None)
# pyserial flushes its input at open; the daemon takes that flush in order with what
# we write, so once "hello" is through, nothing sent to us afterwards is flushed.
port.write(b"hello\n")
print("open", flush=True)
line = b""
while True:
    byte = port.read(1)
    if byte != b"\n":
        line += byte
        continue
    port.write(b"echo:" + line + b"\n")
    print("got " + line.decode(), flush=True)
    line = b""
