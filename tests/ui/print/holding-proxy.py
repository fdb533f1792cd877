#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A CUPS server that is slow to take a job: a proxy on a local socket in
# front of the test's own cupsd that passes every request on at once except
# Create-Job, which it holds until told to go on.
#   holding-proxy.py <listen socket> <cupsd socket> <longest hold in seconds>
# It writes "ready" once it listens, "holding" when a Create-Job arrives and
# "released" once that request has gone on; a line "release" on its
# standard input lets the held request go. The longest hold after its start
# lets it go by itself, so a client that waits for the job without taking
# its own events makes the test fail instead of hang.
import asyncio
import os
import sys

CREATE_JOB = 0x0005


def say(word):
    print(word, flush=True)


async def relay(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


class Requests:
    """The client's side of one connection, read request by request."""

    def __init__(self, reader, writer, release):
        self.reader = reader
        self.writer = writer
        self.release = release
        self.buffer = b""

    async def more(self):
        data = await self.reader.read(65536)
        if not data:
            raise EOFError
        self.buffer += data

    async def take(self, count):
        while len(self.buffer) < count:
            await self.more()
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    async def line(self):
        while b"\r\n" not in self.buffer:
            await self.more()
        taken, self.buffer = self.buffer.split(b"\r\n", 1)
        return taken + b"\r\n"

    async def forward(self, data):
        self.writer.write(data)
        await self.writer.drain()

    async def run(self):
        try:
            while True:
                await self.one()
        except (EOFError, ConnectionError):
            pass
        finally:
            self.writer.close()

    async def one(self):
        while b"\r\n\r\n" not in self.buffer:
            await self.more()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        fields = {}
        for field in head.split(b"\r\n")[1:]:
            name, _, value = field.partition(b":")
            fields[name.strip().lower()] = value.strip().lower()
        # The head goes on at once, so the server can answer "100 Continue".
        await self.forward(head + b"\r\n\r\n")
        if fields.get(b"transfer-encoding") == b"chunked":
            while True:
                size_line = await self.line()
                size = int(size_line.split(b";")[0], 16)
                chunk = await self.take(size + 2) if size else b""
                await self.forward(size_line + chunk)
                if size == 0:
                    while (trailer := await self.line()) != b"\r\n":
                        await self.forward(trailer)
                    await self.forward(b"\r\n")
                    return
        body = await self.take(int(fields.get(b"content-length", b"0")))
        if len(body) >= 4 and int.from_bytes(body[2:4], "big") == CREATE_JOB:
            say("holding")
            await self.release.wait()
            await self.forward(body)
            say("released")
        else:
            await self.forward(body)


async def main():
    listen, cupsd, longest = sys.argv[1], sys.argv[2], float(sys.argv[3])
    loop = asyncio.get_running_loop()
    release = asyncio.Event()

    def read_command():
        line = sys.stdin.readline()
        if not line or line.strip() == "release":
            release.set()

    loop.add_reader(sys.stdin.fileno(), read_command)
    loop.call_later(longest, release.set)

    async def connection(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_unix_connection(cupsd)
        await asyncio.gather(
            Requests(client_reader, server_writer, release).run(),
            relay(server_reader, client_writer))

    if os.path.exists(listen):
        os.unlink(listen)
    server = await asyncio.start_unix_server(connection, path=listen)
    say("ready")
    async with server:
        await server.serve_forever()


asyncio.run(main())
