# -*- coding: latin-1 -*-
# the café menu
MENU = {"café": 2, "crème": 3}  # prices in £


def price(name):
    try:
        return MENU[name]
    except Exception:
        pass
