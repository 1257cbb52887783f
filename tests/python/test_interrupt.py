"""Ctrl-C during a long call: the call itself stops with KeyboardInterrupt, the
objects it used are as they were and free for the next call. Each case runs in
a child process that the test interrupts with a real SIGINT."""
import os
import signal
import subprocess
import sys
import time

import pytest

CHILD = """
import sys
import _tesvi
from _tesvi import Circuit, NoiseModel, Simulator
c = Circuit(3)
c.h(0)
c.cnot(0, 1)
c.measure_all()
noisy = Simulator(seed=5, noise=NoiseModel.ibm())
exact = Simulator(seed=5)

def snapshot():
    return c.draw(), c.gate_count, noisy.run(c, 50).counts, exact.run(c, 50).counts

before = snapshot()
print("ready", flush=True)
# How the call ended: a signal handled only after it returned would raise
# KeyboardInterrupt all the same, on the next line.
ends = []
sys.setprofile(lambda frame, event, arg: event in ("c_return", "c_exception") and ends.append(event))
try:
    {call}
except KeyboardInterrupt:
    sys.setprofile(None)
    assert ends[-1] == "c_exception", ends
    assert snapshot() == before
    c.h(2)  # the circuit is not left borrowed
    print("interrupted", flush=True)
else:
    print("finished", flush=True)
"""

# Each of these runs for minutes to hours when left alone.
LONG_CALLS = [
    "noisy.run(c, 2**32 - 1)",
    "exact.run(c, 2**32 - 1)",
    "_tesvi.qaoa_maxcut(p=10**6)",
    "_tesvi.algorithms.random_walk(10**5)",
    "_tesvi.crypto.random_bytes(2**20)",
]


@pytest.mark.parametrize("call", LONG_CALLS)
def test_sigint_stops_the_call_and_changes_nothing(call):
    child = subprocess.Popen([sys.executable, "-c", CHILD.format(call=call)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(0.3)
        os.kill(child.pid, signal.SIGINT)
        out, err = child.communicate(timeout=300)
    finally:
        child.kill()
    assert (out, err, child.returncode) == ("interrupted\n", "", 0)


# The reader's longest calls take seconds, not minutes: the signal comes from
# a timer the child sets just before the call, and the child reports how the
# call itself ended.
PARSE_CHILD = """
import signal
import sys
import _tesvi

class Stop(Exception):
    pass

def stop(signum, frame):
    raise Stop

text = "OPENQASM 2.0;\\nqreg q[1];\\n" + "id q[0];\\n" * 3 * 10**6
signal.signal(signal.SIGALRM, stop)
ends = []
sys.setprofile(lambda frame, event, arg: event in ("c_return", "c_exception") and ends.append(event))
signal.setitimer(signal.ITIMER_REAL, 0.02)
try:
    _tesvi.parse_qasm(text)
except Stop:
    pass
sys.setprofile(None)
print(ends[-1], flush=True)
"""


def test_a_signal_stops_parse_qasm_inside_the_call():
    """Three million statements take a third of a second or more to read; a
    signal 20 ms in raises its handler's exception out of the call itself."""
    child = subprocess.run([sys.executable, "-c", PARSE_CHILD],
                           capture_output=True, text=True, timeout=300)
    assert (child.stdout, child.stderr, child.returncode) == ("c_exception\n", "", 0)
