# A serial program on a virtual port: writes every byte value (0xFF too) and expects
# them back in order. Prints "echo ok" or what went wrong.
import sys

import serial

port = serial.Serial(sys.argv[1], 115200, timeout=20)
data = bytes(range(256)) * 64
port.write(data)
port.flush()
got = port.read(len(data))
print("echo ok" if got == data else "echo bad: %d of %d bytes" % (len(got), len(data)), flush=True)
