"""What an endurance check gives: one row per thing it judges, held or
failed, with the figure that shows it."""

import sys
import traceback
from dataclasses import dataclass


@dataclass
class Row:
    name: str
    held: bool
    figure: str


class Report:
    def __init__(self):
        self.rows = []

    def add(self, row):
        self.rows.append(row)
        # Each row shows as soon as it is known, so a long run shows progress.
        print(f"  {'held' if row.held else 'FAILED':6}  {row.name}: {row.figure}", file=sys.stderr, flush=True)

    def run(self, names, check, *args):
        """Runs a check that returns its rows; a check that breaks off fails
        every row it would have given, with the reason."""
        start = len(self.rows)
        try:
            for row in check(*args):
                self.add(row)
        except Exception as e:  # noqa: BLE001 - any fault of a check is a failed row, not a crash of the run
            reason = str(e) or type(e).__name__
            if not isinstance(e, AssertionError):
                reason = f"{type(e).__name__}: {reason} ({traceback.extract_tb(e.__traceback__)[-1].lineno})"
            done = {row.name for row in self.rows[start:]}
            for name in names:
                if name not in done:
                    self.add(Row(name, False, reason.replace("\n", " ")[:400]))


@dataclass
class Check:
    """A check, one test of its own (endurance.KEY), and the names of the rows
    it gives, so that a check that breaks off still shows each of its rows,
    failed. `builds`: the builds it runs besides the optimised one. `alone`:
    it measures timing, so it runs with no other test beside it. `timeout`:
    the seconds it may take, besides the soak's own when it `soaks`."""
    key: str
    names: tuple
    run: object
    builds: tuple = ()
    alone: bool = True
    timeout: int = 300
    soaks: bool = False
