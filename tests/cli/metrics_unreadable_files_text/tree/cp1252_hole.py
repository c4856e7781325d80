# coding: cp1252
BAD = ""
