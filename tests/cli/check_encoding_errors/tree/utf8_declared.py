# -*- coding: utf-8 -*-
BAD = "é"
