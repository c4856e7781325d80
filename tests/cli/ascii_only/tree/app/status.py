STATUS = "done ✅"  # ✅ finished
GREETING = "café — naïve"
ARROW = "→"  # noqa: TWK050
PLAIN = "\u2705"
