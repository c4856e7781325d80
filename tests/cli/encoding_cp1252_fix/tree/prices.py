#!/usr/bin/env python
# vim: set fileencoding=cp1252 :
# “quoted” note
GREETING = "“hello”"  # smart quotes
PRICE = "€ 5 – …"
