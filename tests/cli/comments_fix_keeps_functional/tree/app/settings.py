class Settings:
    # Sphinx reads the next comment as the attribute's documentation.
    #: Seconds to wait for the server.
    timeout = 30
    retries = 3  #: How often a request is tried again.
    # TODO: drop in 3.0, see #2811
    legacy = False
    # FIXME https://tracker.example.org/issues/12
    mode = "fast"  # TODO: unticketed, so prose
