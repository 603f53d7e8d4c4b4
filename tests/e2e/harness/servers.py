"""HTTP servers on 127.0.0.1 that a program under test downloads from."""
import re
import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class StalledServer:
    """An HTTP server on 127.0.0.1 that accepts connections and never answers: a download
    against it stays in progress for as long as the test wants."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    @property
    def connections(self):
        return len(self.held)

    def stop(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


class ModelServer:
    """Serves one file on 127.0.0.1 in small pieces with pauses, so that the download's progress
    can be watched; or refuses every transfer with 503. Records the transfers it was asked for
    and how many are still being sent."""

    def __init__(self, body, piece, pause, first_pause=1.5):
        self.body = body
        self.refuse = False
        # Faults of real servers: no length anywhere; 416 to every ranged request; the first
        # transfer's connection dropped after this many bytes; a stall after this many bytes
        # of a transfer until `stall_released` is set.
        self.no_length = False
        self.refuse_range = False
        self.drop_after = None
        self.stall_after = None
        self.stall_released = threading.Event()
        self.piece, self.pause, self.first_pause = piece, pause, first_pause
        self.ranges = []  # the Range header of every transfer request, None when absent
        self.sending = 0
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/model.onnx"

    def stop(self):
        if self.stopping.is_set():
            return
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    def _handler(self):
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_HEAD(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if not server.no_length:
                    self.send_header("Content-Length", str(len(server.body)))
                self.end_headers()

            def do_GET(self):
                with server.lock:
                    server.ranges.append(self.headers.get("Range"))
                    drop_after, server.drop_after = server.drop_after, None
                if server.refuse:
                    self.send_error(503)
                    return
                start = 0
                match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range") or "")
                if match and server.refuse_range:
                    self.send_response(416)
                    self.send_header("Content-Range", f"bytes */{len(server.body)}")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if match and server.no_length:
                    match = None  # such a server sends the whole file
                if match:
                    start = int(match.group(1))
                    self.send_response(206)
                    self.send_header("Content-Range",
                                     f"bytes {start}-{len(server.body) - 1}/{len(server.body)}")
                else:
                    self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if server.no_length:
                    self.close_connection = True  # the body ends when the connection does
                else:
                    self.send_header("Content-Length", str(len(server.body) - start))
                self.end_headers()
                with server.lock:
                    server.sending += 1
                try:
                    self.wfile.flush()
                    if server.stopping.wait(server.first_pause):
                        return
                    sent = 0
                    for at in range(start, len(server.body), server.piece):
                        if drop_after is not None and sent >= drop_after:
                            return
                        if server.stall_after is not None and sent >= server.stall_after:
                            server.stall_after = None
                            while not (server.stall_released.wait(0.1) or server.stopping.is_set()):
                                pass
                        self.wfile.write(server.body[at:at + server.piece])
                        self.wfile.flush()
                        sent += server.piece
                        if server.stopping.wait(server.pause):
                            return
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client gave up: a cancelled download
                finally:
                    with server.lock:
                        server.sending -= 1

        return Handler
