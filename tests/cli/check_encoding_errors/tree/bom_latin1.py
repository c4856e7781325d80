# coding: latin-1
BAD = "é"
