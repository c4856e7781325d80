__all__ = ["helper"]
