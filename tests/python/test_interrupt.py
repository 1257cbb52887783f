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

# Built before "ready", so that the signal finds the reader running.
long_text = "OPENQASM 2.0;\\nqreg q[1];\\n" + "id q[0];\\n" * 3 * 10**6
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

# Each of these runs for seconds to hours when left alone.
LONG_CALLS = [
    "noisy.run(c, 2**32 - 1)",
    "exact.run(c, 2**32 - 1)",
    "_tesvi.qaoa_maxcut(p=10**6)",
    "_tesvi.algorithms.random_walk(10**5)",
    "_tesvi.crypto.random_bytes(2**20)",
    # A plain text of three million statements: seconds of reading.
    "_tesvi.parse_qasm(long_text)",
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
