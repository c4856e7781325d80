import pytest
import ruff
import hypothesis
