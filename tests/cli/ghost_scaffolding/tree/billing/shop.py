from billing.gateway import Invoice, outer

TIMEOUT = 30

if settings.ENABLE_BETA:
    outer()

if config.TIMEOUT and self.settings.ENABLE_GAMMA and Settings.ENABLE_DELTA:
    pass

if os.environ.get("ENABLE_ENV") and flags.ENABLE_ENV:
    pass
