#!/usr/bin/env python3
"""Measures Nimbrel against Chromium, Epiphany and the floor (the engine
alone); run by bench/run. The work is in the package nimbrelbench beside it."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.dont_write_bytecode = True  # nothing left in the source tree
from nimbrelbench.cli import main  # noqa: E402

main()
