import os


def home():
    # ======
    os.umask(0o022)  # noqa: TWK010 the installer expects this mask
    return os.environ["HOME"]  # read the home directory
