from dataclasses import dataclass
from typing import NamedTuple


@dataclass
class Settings:
    port: int = 8080
    debug: bool = False

    def reset(self):
        retries: int = 3
        return retries


class Point(NamedTuple):
    x: float = 0.0


timeout: float = 2.5
