import os


def home():
    # ======
    # read the home directory
    try:
        return os.environ["HOME"]  # the usual place
    except Exception:
        pass
