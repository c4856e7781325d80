import flask
import dateutil.parser
import pytest
import python
import attr
