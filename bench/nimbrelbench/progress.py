"""What the run is doing, printed as it goes."""


def log(text):
    print(text, flush=True)
