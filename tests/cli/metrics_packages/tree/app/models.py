import abc


class Base(abc.ABC):
    @abc.abstractmethod
    def save(self): ...


class User(Base):
    def save(self):
        return 1
