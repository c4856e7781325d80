class Auditor:
    pass


class Unlisted:
    pass
