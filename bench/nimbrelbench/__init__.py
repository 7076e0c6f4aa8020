"""Nimbrel against Chromium, Epiphany and the floor (the engine alone)."""
