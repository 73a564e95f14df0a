"""The Direct protocol dissector over a session captured between the library
and vand-sim: a relay on loopback forwards each datagram and writes it to a
pcap, which tshark reads with the dissector."""

import os
import pathlib
import select
import socket
import struct
import subprocess
import threading

import pytest

import vanddll

ROOT = pathlib.Path(__file__).resolve().parents[2]
DISSECTOR = ROOT / "tools" / "wireshark" / "vand.lua"
PC_PORT, SCALE_PORT = 40000, 4001   # the ports the pcap gives each side


class Relay:
    """Forwards between the library and the simulator, keeping every datagram."""

    def __init__(self, sim_port):
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.connect(("127.0.0.1", sim_port))
        self.port = self.front.getsockname()[1]
        self.datagrams = []             # (to the scale?, bytes), in the order forwarded
        self._wake, self._woken = socket.socketpair()
        self._thread = threading.Thread(target=self._forward, daemon=True)
        self._thread.start()

    def _forward(self):
        client = None
        while True:
            ready, _, _ = select.select([self.front, self.back, self._woken], [], [])
            if self._woken in ready:
                return
            if self.front in ready:
                data, client = self.front.recvfrom(2048)
                self.datagrams.append((True, data))
                self.back.send(data)
            if self.back in ready:
                data = self.back.recv(2048)
                self.datagrams.append((False, data))
                if client:
                    self.front.sendto(data, client)

    def close(self):
        self._wake.send(b"x")
        self._thread.join()
        for s in (self.front, self.back, self._wake, self._woken):
            s.close()


def _checksum16(data):
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def write_pcap(path, datagrams, scale_port=SCALE_PORT):
    """Raw IPv4 packets (link type 101), one a datagram."""
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))
        for number, (to_scale, data) in enumerate(datagrams):
            ports = (PC_PORT, scale_port) if to_scale else (scale_port, PC_PORT)
            udp = struct.pack("!HHHH", ports[0], ports[1], 8 + len(data), 0) + data
            header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), number, 0, 64, 17, 0,
                                 socket.inet_aton("127.0.0.1"), socket.inet_aton("127.0.0.2"))
            header = header[:10] + struct.pack("!H", _checksum16(header)) + header[12:]
            packet = header + udp
            out.write(struct.pack("<IIII", 1_000_000 + number, 0, len(packet), len(packet)))
            out.write(packet)


@pytest.fixture
def session(tmp_path):
    sim = subprocess.Popen([os.environ["VAND_SIM"], "--udp", "127.0.0.1:0", "--data",
                            str(ROOT / "tools" / "sim" / "data"), "--scale", "5", "--quiet",
                            "--fault", "checksum@2"], stdout=subprocess.PIPE, text=True)
    try:
        relay = Relay(int(sim.stdout.readline().rsplit(":", 1)[1]))
        with vanddll.udp("127.0.0.1", relay.port) as scale:
            scale.plr("S", 5, 1, 1, 0)               # request 1 and its reply
            scale.plr("S", 5, 124, 124, 0)           # reply 2 spoiled, so asked twice; 124 is escaped
            scale.password("S", 5, "123456")
            scale.bloq("S", 5)
        relay.close()
    finally:
        sim.terminate()
        sim.wait()
    capture = tmp_path / "session.pcap"
    write_pcap(capture, relay.datagrams)
    write_pcap(tmp_path / "other-port.pcap", relay.datagrams, scale_port=5555)
    return capture


def tshark(capture, *options):
    result = subprocess.run([os.environ.get("TSHARK", "tshark"), "-X", f"lua_script:{DISSECTOR}",
                             "-r", str(capture), "-T", "fields", "-E", "separator=|",
                             "-e", "vand.direction", "-e", "vand.command", "-e", "vand.scale",
                             "-e", "vand.origin", "-e", "vand.file", "-e", "vand.record",
                             "-e", "vand.selector", "-e", "vand.payload_length", "-e", "vand.password",
                             "-e", "vand.value", "-e", "vand.checksum.status", *options],
                            capture_output=True, text=True, check=True)
    return [line.split("|") for line in result.stdout.splitlines()]


def test_fields_of_each_frame(session):
    assert tshark(session) == SESSION_ROWS


def test_frames_on_another_port_are_found_by_their_checksum(session):
    # The spoiled reply cannot be told from other traffic, so it stays undecoded.
    rows = tshark(session.with_name("other-port.pcap"))
    assert rows == [row if row[-1] == "good" else [""] * len(row) for row in SESSION_ROWS]


SESSION_ROWS = [
    #   direction command scale origin file record selector payload password value checksum
    ["0", "0x50", "5", "", "1", "1", "0", "", "", "", "good"],
    ["1", "0x70", "", "5", "1", "1", "0", "32", "", "", "good"],
    ["0", "0x50", "5", "", "1", "124", "0", "", "", "", "good"],
    ["1", "0x70", "", "5", "1", "124", "0", "32", "", "", "bad"],
    ["0", "0x50", "5", "", "1", "124", "0", "", "", "", "good"],
    ["1", "0x70", "", "5", "1", "124", "0", "32", "", "", "good"],
    ["0", "0x4f", "5", "", "", "", "", "", "******", "", "good"],
    ["1", "0x6f", "", "5", "", "", "", "", "******", "", "good"],
    ["0", "0x4a", "5", "", "", "", "", "", "", "255", "good"],
    ["1", "0x6a", "", "5", "", "", "", "", "", "255", "good"],
]


def test_the_password_shows_only_when_asked(session):
    rows = tshark(session, "-o", "vand.show_secrets:TRUE", "-Y", "vand.command == 0x4f")
    assert [row[8] for row in rows] == ["123456"]


def test_verbose_tree_names_the_frame(session):
    result = subprocess.run([os.environ.get("TSHARK", "tshark"), "-X", f"lua_script:{DISSECTOR}",
                             "-r", str(session), "-V", "-Y", "vand.checksum.status == \"bad\""],
                            capture_output=True, text=True, check=True)
    assert "Direct scale protocol: reply record read reply (p) from 5, file 1 record 124 [bad checksum]" \
        in result.stdout
    assert "Escaped bytes: 1" in result.stdout
    assert "Lua Error" not in result.stdout
