class Segment:
    def __init__(self, length):
        self.length = length

    def half(self):
        return self.length / 2
