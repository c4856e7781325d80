import requests
import pytest
import mylib
import direct
import bare
import index
