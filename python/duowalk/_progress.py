"""The progress bar of run(progress=True): tqdm's when tqdm is installed, else a plain
one on sys.stderr."""
import sys


class _PlainBar:
    """A line on sys.stderr redrawn as the run goes: 'duowalk: [#####     ] 12/26'."""

    width = 30

    def __init__(self, total):
        self.total, self.shown = total, -1

    def update_to(self, done):
        filled = self.width * done // self.total
        if filled == self.shown and done != self.total:
            return
        self.shown = filled
        sys.stderr.write(f"\rduowalk: [{'#' * filled}{' ' * (self.width - filled)}] "
                         f"{done}/{self.total}")
        sys.stderr.flush()

    def close(self):
        if self.shown >= 0:
            sys.stderr.write("\n")
            sys.stderr.flush()


class _TqdmBar:
    def __init__(self, tqdm, total):
        self.bar = tqdm(total=total, desc="duowalk", unit="instant", file=sys.stderr)

    def update_to(self, done):
        self.bar.update(done - self.bar.n)

    def close(self):
        self.bar.close()


class ProgressBar:
    """A progress(done, instants) function that draws a bar, made when the run reports
    its first instant; close() ends the bar."""

    def __init__(self):
        self.bar = None

    def __call__(self, done, instants):
        if self.bar is None:
            try:
                from tqdm import tqdm
            except ImportError:
                self.bar = _PlainBar(instants)
            else:
                self.bar = _TqdmBar(tqdm, instants)
        self.bar.update_to(done)

    def close(self):
        if self.bar is not None:
            self.bar.close()
