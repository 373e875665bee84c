"""A stop (Ctrl-C, SIGTERM, SIGHUP) as an exception, so that the kit's tools can finish or undo
what they were writing and say in one line what was left, instead of dying half way."""
import signal

STOPS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}


class Stopped(Exception):
    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def stop(signum, frame):
    raise Stopped(signum)


def catch_stops():
    for sig in STOPS:
        signal.signal(sig, stop)
